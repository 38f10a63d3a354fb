#!/usr/bin/env bash
# NoX87Transcendentals.sh [--double] [--display-imports f,g,...] <program or static library>...:
# fails when a program computes
# with the x87's transcendental instructions (f2xm1, fyl2x, fyl2xp1, fpatan, fptan, fsin, fcos,
# fsincos), whose last bit differs between processor makers, in its own code or, linked statically,
# in the C library's; or when it imports a C library function of 80-bit reals that uses them. It
# fails too when objdump or nm is missing, fails, or finds nothing to check: a check that saw
# nothing has shown nothing.
# After --double, the programs that follow may take from the C library's mathematics only the
# functions below, which give the same bits on every processor; anything else fails (the engines
# take their elementary functions from PortableMath). A dynamic program or a static library is
# judged by what it imports, a statically linked program by the functions it holds, and that
# program may hold no variant of a function picked by the processor's features (__sin_fma,
# __ieee754_exp_fma4, __log1p_fma, ...).
# --display-imports names functions that the one program after it (the window) may take besides
# those, for drawing and export; the check then holds that program to the list too (as --double),
# and says which of the named functions it takes. Its engines are held by their own libraries.
set -u
imports='expl|exp2l|exp10l|expm1l|logl|log10l|log2l|log1pl|powl|atanl|atan2l|asinl|acosl|sinhl|coshl|tanhl|asinhl|acoshl|atanhl|tgammal|lgammal|lgammal_r|erfl|erfcl|cexpl|clogl|clog10l|cpowl|cargl|casinl|cacosl|catanl|casinhl|cacoshl|catanhl|csinhl|ccoshl|ctanhl|csinl|ccosl|ctanl'
imports_f64x=$(printf '%s' "$imports" | sed -E 's/([a-z0-9_]+)l(_r)?(\||$)/\1f64x\2\3/g')
for tool in objdump nm; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: nothing can be checked"
        exit 1
    fi
done
# Exact operations: every variant gives the correctly rounded result, the same bits (with their
# float and long double forms, the _FloatN names and the narrowing basic operations).
exact='sqrt|fabs|copysign|floor|ceil|trunc|round|lround|llround|rint|lrint|llrint|nearbyint|frexp|ldexp|scalbn|scalbln|modf|fmod|remainder|remquo|fmin|fmax|fdim|nextafter|nexttoward|ilogb|logb|fma'
narrowing='(f|d|f32|f32x|f64)(add|sub|mul|div|sqrt|fma)(l|f32x|f64|f64x|f128)?'
# Not exact, but one variant in the library: checked in the library a program loads (below).
# QELT_CLAIMED_SINGLE adds names to it, for the check's own test.
single="hypot|cabs|sinl|cosl|sincosl|tanl${QELT_CLAIMED_SINGLE:+|$QELT_CLAIMED_SINGLE}"
allowed="(${QELT_CLAIMED_SINGLE:+$QELT_CLAIMED_SINGLE|}($exact)(f|l|f32|f64|f32x|f64x)?|$narrowing|(hypot)(f32x|f64)?|(sinl|cosl|sincosl|tanl)|(sin|cos|sincos|tan)f64x|cabs|fe(get|set)round|fe(get|set)env|feholdexcept|feupdateenv|fe(clear|test|raise)except)"
# Linked statically, a function the library picks by the processor brings its variants' code:
# __sin_fma, __ieee754_log_fma4, __log1p_fma. The string and memory routines' variants
# (__memcpy_avx2_unaligned, ...) and the loader's compute nothing of this kind.
variant_names='_(fma|fma4|avx2|avx512)(_|$)'
not_numeric='^(__(w?mem|raw|str|stp|wcs)|_dl_)'
# The C library's mathematics: its dynamic library, whose exports name every function it has.
libm=${QELT_LIBM:-$({ ldconfig -p || /sbin/ldconfig -p; } 2>/dev/null | awk '$1 == "libm.so.6" && /x86-64/ { print $NF; exit }')}

# single_variant <function[@version]>...: prints "<function> one" for each function whose code in
# libm, followed through direct calls and jumps, reaches neither a slot the library fills by the
# processor (a call or jump through "*ABS*+0x...@plt") nor an indirect jump or call whose target it
# cannot know, and "<function> <what it reached>" for the others.
libm_listing=""
single_variant() {
    if [ -z "$libm_listing" ]; then
        libm_listing=$(objdump -d --no-show-raw-insn "$libm") || return 1
    fi
    # Their entries from the dynamic symbol table (the listing labels an address by one name).
    local entries
    entries=$(nm -D --defined-only "$libm" | awk -v list="$*" '
        BEGIN { n = split(list, want, " ") }
        {
            name = $NF; address = $1; sub(/^0+/, "", address)
            for (i = 1; i <= n; ++i) {
                split(want[i], v, "@")
                if (name == want[i] || name == v[1] "@@" substr(want[i], length(v[1]) + 2) ||
                    (index(want[i], "@") == 0 && index(name, want[i] "@@") == 1))
                    found[want[i]] = address
            }
        }
        END { for (i = 1; i <= n; ++i) print want[i], (want[i] in found ? found[want[i]] : "-") }')
    printf '%s\n' "$libm_listing" | awk -v entries="$entries" '
        /^ +[0-9a-f]+:\t/ {
            split($0, parts, "\t"); address = parts[1]; gsub(/[ :]/, "", address)
            ins = parts[2]; split(ins, words, " ")
            op[address] = words[1] ~ /^(bnd|notrack|rep|repz|repnz)$/ ? words[2] : words[1]
            target[address] = ""; if (match(ins, /[0-9a-f]+ <[^>]*>/)) target[address] = substr(ins, RSTART, RLENGTH)
            indirect[address] = (ins ~ /(call|jmp)[a-z]* +\*/)
            if (previous != "") following[previous] = address
            previous = address
        }
        function reaches(entry,    todo, n, a, o, t, seen) {
            if (entry == "-") return "not in the library"
            todo[1] = entry; n = 1
            while (n > 0) {
                a = todo[n--]
                while (a != "" && !(a in seen)) {
                    seen[a] = 1
                    if (!(a in op)) break
                    o = op[a]
                    if (o ~ /^ret/ || o == "ud2" || o == "hlt") break
                    if (indirect[a]) return "an indirect " o " at " a
                    if (o ~ /^(j|call)/ && target[a] != "") {
                        if (target[a] ~ /\*ABS\*.*@plt>/) return "a slot filled by the processor at " a
                        if (target[a] ~ /<(__stack_chk_fail|abort|__assert_fail|__fortify_fail|exit|_exit)@plt>/) break
                        if (target[a] !~ /@plt>/) { split(target[a], t, " "); todo[++n] = t[1] }
                        if (o ~ /^jmp/) break
                    }
                    a = following[a]
                }
            }
            return "one"
        }
        END {
            n = split(entries, e, "\n")
            for (i = 1; i <= n; ++i) { split(e[i], f, " "); print f[1], reaches(f[2]) }
        }'
}

double=0
status=0
display=""      # the names --display-imports gave, for the next program
display_next=0  # the next argument is those names
for program in "$@"; do
    if [ "$display_next" -eq 1 ]; then
        display=$program
        display_next=0
        if ! [[ "$display" =~ ^[a-z0-9_]+(,[a-z0-9_]+)*$ ]]; then
            echo "--display-imports takes function names separated by commas, not '$display'"
            exit 1
        fi
        continue
    fi
    if [ "$program" = --double ]; then
        double=1
        continue
    fi
    if [ "$program" = --display-imports ]; then
        display_next=1
        continue
    fi
    # The names allowed for this program alone.
    held=$double
    display_allowed=""
    if [ -n "$display" ]; then
        held=1
        display_allowed=$(printf '%s' "$display" | tr ',' '|')
        display=""
    fi
    bad=0
    if ! listing=$(objdump -d --no-show-raw-insn "$program"); then
        echo "objdump cannot read $program"
        exit 1
    fi
    # Something was read: a program of a few instructions would pass the check without showing anything.
    if [ "$(printf '%s\n' "$listing" | wc -l)" -lt 1000 ]; then
        echo "$program: too little code to check"
        exit 1
    fi
    found=$(printf '%s\n' "$listing" |
        awk '/^[0-9a-f]+ <.*>:$/ { fn = $2 } /\t(f2xm1|fyl2x|fyl2xp1|fpatan|fptan|fsin|fcos|fsincos)( |$)/ { print fn }' |
        sort | uniq -c)
    if [ -n "$found" ]; then
        echo "$program computes with the x87's transcendental instructions in:"
        echo "$found"
        bad=1
    fi
    if ! headers=$(objdump -p "$program"); then
        echo "objdump cannot read the headers of $program"
        exit 1
    fi
    if [[ "$program" == *.a ]]; then
        # A static library, as the program links it: what its objects import.
        kind=library
        if ! symbols=$(nm --undefined-only "$program"); then
            echo "nm cannot read the imports of $program"
            exit 1
        fi
    elif printf '%s\n' "$headers" | grep -q '^ *NEEDED '; then
        # Linked dynamically: what it imports. Every such program imports something (the C
        # library's start-up at least), so an empty list means nm did not work.
        kind=dynamic
        if ! symbols=$(nm -D --undefined-only "$program"); then
            echo "nm cannot read the imports of $program"
            exit 1
        fi
    else
        kind=static
        # Linked statically: the instructions above cover the C library's code; its symbol table
        # must still list the functions it holds.
        if ! symbols=$(nm --defined-only "$program"); then
            echo "nm cannot read the symbols of $program"
            exit 1
        fi
    fi
    if [ -z "$(printf '%s' "$symbols" | tr -d '[:space:]')" ]; then
        echo "$program: nm lists no symbol at all"
        exit 1
    fi
    imported=$(printf '%s\n' "$symbols" | awk '{ print $NF }' | sed 's/@.*//' |
        grep -E -x "($imports|$imports_f64x)")
    if [ -n "$imported" ]; then
        echo "$program imports or holds C library functions that compute with them:" $imported
        bad=1
    fi
    taken_for_display=""
    if [ "$held" -eq 1 ]; then
        if [ -z "$libm" ] || ! libm_names=$(nm -D --defined-only "$libm" | awk '{ print $NF }' | sed 's/@.*//' | sort -u) ||
            [ -z "$libm_names" ]; then
            echo "the C library's mathematics (libm.so.6) cannot be found or read: nothing can be checked"
            exit 1
        fi
        taken=$(printf '%s\n' "$symbols" | awk '{ print $NF }' | sort -u)
        names=$(printf '%s\n' "$taken" | sed 's/@.*//' | sort -u | comm -12 - <(printf '%s\n' "$libm_names"))
        outside=$(printf '%s\n' "$names" | grep -E -v -x "$allowed")
        if [ -n "$display_allowed" ]; then
            taken_for_display=$(printf '%s\n' "$outside" | grep -E -x "$display_allowed")
            outside=$(printf '%s\n' "$outside" | grep -E -v -x "$display_allowed")
        fi
        if [ -n "$outside" ]; then
            echo "$program takes from the C library's mathematics functions outside the list of those with the same bits on every processor:" $outside
            bad=1
        fi
        variants=$(printf '%s\n' "$taken" | grep -E -e "$variant_names" | grep -E -v -e "$not_numeric")
        if [ -n "$variants" ]; then
            echo "$program holds variants the C library picks by the processor's features:" $variants
            bad=1
        fi
        if [ "$kind" != static ]; then
            functions=$(printf '%s\n' "$taken" | grep -E "^($single)(@|$)")
            if [ -n "$functions" ]; then
                if ! verdicts=$(single_variant $functions); then
                    echo "objdump cannot read $libm"
                    exit 1
                fi
                several=$(printf '%s\n' "$verdicts" | grep -v ' one$')
                if [ -n "$several" ]; then
                    echo "$program imports functions that in $libm are not one variant for every processor:"
                    echo "$several"
                    bad=1
                fi
            fi
        fi
    fi
    if [ "$bad" -eq 0 ]; then
        if [ "$held" -eq 0 ]; then
            echo "$program: no x87 transcendental instructions and no such imports"
        elif [ -z "$display_allowed" ]; then
            echo "$program: no x87 transcendental instructions and no such imports; of the C library's mathematics only functions with the same bits on every processor"
        else
            echo "$program: no x87 transcendental instructions and no such imports; of the C library's mathematics only functions with the same bits on every processor and, for display alone:" $taken_for_display
        fi
    else
        status=1
    fi
done
if [ "$display_next" -eq 1 ] || [ -n "$display" ]; then
    echo "--display-imports names no program to apply to"
    exit 1
fi
exit "$status"
