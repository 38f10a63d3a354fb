/*
 * Holds the fixed table of English/Russian caption pairs and two ways to read it: by row in the
 * active language, or as one flat list with two texts per row. Rows the initializer does not list
 * keep null pointers, and both readers turn these into empty text. The entries' order is the
 * numbering that callers index by, so an entry is changed in place rather than inserted or
 * removed.
 */
#include "platform/BilingualStrings.h"

namespace qelt
{

// Rows 70 to 97 are kept empty: nothing reads them, but the numbering must not move.
const std::array<BilingualPair, BilingualRowCount> BilingualStrings = {{
    {"Very large nodes number!", "Слишком большое число узлов!"},
    {"Log data scale", "Логарифмическая шкала данных"},
    {"Display grid point", "Показать точки сетки"},
    {"Display ColorBar", "Показать цветовую шкалу"},
    {"Setup", "Настройка"},
    {"Print preview", "Предварительный просмотр"},
    {"Save picture", "Сохранить рисунок"},
    {"Save XYZ file", "Сохранить файл XYZ"},
    {"Default", "По умолчанию"},
    {"The number of nodes is exceed maximal value", "Число узлов превышает максимальное значение"},
    {" km/s ", " км/с "},
    {", fix ", ", фикс. "},
    {"Editing", "Редактирование"},
    {"Free-form selection", "Произвольное выделение"},
    {"MagicWand", "Волшебная палочка"},
    {"Elleptic selection", "Эллиптическое выделение"},
    {"Rect selection", "Прямоугольное выделение"},
    {"Moving selection", "Перемещение выделения"},
    {"Add col/row", "Добавить стб/стр"},
    {"Remove col/row", "Удалить стб/стр"},
    {"Resize col/row", "Размер стб/стр"},
    {"Set minimal value", "Задать минимальное значение"},
    {"Enter value <", "Введите значение <"},
    {"Set maximal value", "Задать максимальное значение"},
    {"Enter value >", "Введите значение >"},
    {"Set value, 1..1000", "Задать значение, 1..1000"},
    {"Enter incremental factor", "Введите коэффициент приращения"},
    {"Set half-space value", "Задать значение полупространства"},
    {"Enter value ", "Введите значение "},
    {"Set cursor value", "Задать значение курсора"},
    {"Enter value ", "Введите значение "},
    {"Set max depth", "Задать максимальную глубину"},
    {"Enter value >", "Введите значение >"},
    {"Display cell setup", "Настройка отображения ячеек"},
    {"Cell to cursor value", "Ячейка в значение курсора"},
    {"Edit mode", "Режим редактирования"},
    {"Free-form selection", "Произвольное выделение"},
    {"Rectangular selection", "Прямоугольное выделение"},
    {"Elleptical selection", "Эллиптическое выделение"},
    {"MagicWand", "Волшебная палочка"},
    {"Remove selection", "Снять выделение"},
    {"Selection", "Выделение"},
    {"Add column/row", "Добавить столбец/строку"},
    {"Remove column/row", "Удалить столбец/строку"},
    {"Resize column/row", "Изменить размер столбца/строки"},
    {"Mesh options", "Параметры сетки"},
    {"Clear model", "Очистить модель"},
    {"Clear parameters", "Очистить параметры"},
    {"Display model mesh", "Показать сетку модели"},
    {"Display objects border", "Показать границы объектов"},
    {"Setup", "Настройка"},
    {"Display color bar", "Показать цветовую шкалу"},
    {"Zoom&&Scroll CTRL+A", "Масштаб и прокрутка CTRL+A"},
    {"Print preview", "Предварительный просмотр"},
    {"Set minimum", "Задать минимум"},
    {"Set maximum", "Задать максимум"},
    {"Set incremental factor", "Задать коэффициент приращения"},
    {"Automatic", "Автоматически"},
    {"Log scale", "Логарифмическая шкала"},
    {"Set half-space value", "Задать значение полупространства"},
    {"Set cursor value", "Задать значение курсора"},
    {"Colors as histogram", "Цвета по гистограмме"},
    {"Set maximum", "Задать максимум"},
    {"Redivide", "Переразбить"},
    {"Thick mesh", "Сгустить сетку"},
    {"Thin mesh", "Разредить сетку"},
    {"Redivide", "Переразбить"},
    {"Thick mesh", "Сгустить сетку"},
    {"Thin mesh", "Разредить сетку"},
    {"Smooth mode", "Сглаженный режим"},
}};

// UiLanguage is a compile-time 0, so this returns the English text; it picks the Russian one only
// where that constant is 1.
QString bilingualText(int row)
{
    // Valid rows run from 0 to BilingualRowCount - 1; a row of -1 or 98 gives an empty text
    // instead of a read outside the array.
    if (row < 0 || row >= BilingualRowCount)
        return QString();
    const BilingualPair &p = BilingualStrings[std::size_t(row)];
    const char *s = UiLanguage == 0 ? p.english : p.russian;
    // A null text, as in the rows left unlisted, gives an empty QString rather than a null pointer
    // passed to fromUtf8.
    return s ? QString::fromUtf8(s) : QString();
}

// Example: k = 7 reads row 3 ("Display ColorBar") and, because 7 is odd, its Russian text; the
// language here comes from k alone, not from UiLanguage.
QString bilingualEntry(int k)
{
    // Valid entries run from 0 to 2 * BilingualRowCount - 1, that is 0 to 195.
    if (k < 0 || k >= 2 * BilingualRowCount)
        return QString();
    const BilingualPair &p = BilingualStrings[std::size_t(k / 2)];
    const char *s = k % 2 == 0 ? p.english : p.russian;
    return s ? QString::fromUtf8(s) : QString();
}

} // namespace qelt
