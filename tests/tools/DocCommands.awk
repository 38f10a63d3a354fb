# DocCommands.awk, run by ReadmeAndDocs.sh with -v dir=FOLDER over README.md and docs/*.md: finds
# the command blocks and the figures the texts give for them (docs/testing.md, "The README and the
# docs against the tree", states the convention), and writes into FOLDER:
#   blocks              INDEX TAB FILE TAB LINE TAB NAME (empty: unnamed)
#   block-INDEX.sh      the block's commands, as they run
#   block-INDEX.shown   what the block shows them print: LINE TAB INDENT TAB TEXT
#   variants            NAME TAB BASE TAB EDITS (OPTION VALUE, ...) TAB FILE TAB LINE
#   figures             FILE TAB LINE TAB COLUMN TAB FIGURE TAB RUN TAB WHAT
#   faults              FILE:LINE: what is wrong
# A code block is indented four columns past the text it follows (or fenced); a command block is
# a code block whose commands run qelt-synth or qelt-invert: after NAME=VALUE lines, a tool
# command and its continuations; its remaining lines are what they print.
function indent(s) { match(s, /^ */); return RLENGTH }
function fault(what) { print FILENAME ":" FNR ": " what > (dir "/faults") }
function isTool(s) { return s ~ /^(build\/tools\/)?qelt-(synth|invert)( |$)/ }
function isAssignment(s) { return s ~ /^[A-Za-z_][A-Za-z0-9_]*=[^ ;&|$()`'"]*$/ }
function isName(s) { return s ~ /^[A-Za-z0-9][A-Za-z0-9._-]*$/ }
function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }

# The chunk of code lines gathered since the last blank line: a command block or not.
function endChunk(   i, j, more, index_, name) {
    if (chunkLines == 0)
        return
    i = 1
    while (i <= chunkLines && isAssignment(chunk[i]))
        i++
    if (i > chunkLines || !isTool(chunk[i])) {
        if (pendingName != "")
            print chunkFile ":" chunkLine[1] ": the run " pendingName " names a code block that runs no qelt-synth or qelt-invert" > (dir "/faults")
        pendingName = ""
        chunkLines = 0
        return
    }
    index_ = ++blocks
    name = pendingName
    pendingName = ""
    print index_ "\t" chunkFile "\t" chunkLine[1] "\t" name > (dir "/blocks")
    more = 0
    for (j = 1; j <= chunkLines && (more || isAssignment(chunk[j]) || isTool(chunk[j])); j++) {
        print chunk[j] > (dir "/block-" index_ ".sh")
        more = chunk[j] ~ /\\$/
    }
    close(dir "/block-" index_ ".sh")
    for (; j <= chunkLines; j++)
        print chunkLine[j] "\t" chunkIndent "\t" chunk[j] > (dir "/block-" index_ ".shown")
    close(dir "/block-" index_ ".shown")
    chunkLines = 0
}

function addCode(line,   ind) {
    if (chunkLines == 0) {
        chunkIndent = indent(line)
        chunkFile = FILENAME
    }
    ind = indent(line)
    chunk[++chunkLines] = substr(line, (ind < chunkIndent ? ind : chunkIndent) + 1)
    chunkLine[chunkLines] = FNR
}

# The comments of a text line: a run's name or definition alone on its line, figure marks
# before the figure they give.
function readComments(line,   at, close_, body, words, n, column, marks, rest, figure, k, parts, edits, x) {
    # Code spans show what they hold: blanked, in their columns.
    while (match(line, /`[^`]*`/)) {
        x = substr("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 1, RLENGTH)
        while (length(x) < RLENGTH)
            x = x x
        line = substr(line, 1, RSTART - 1) substr(x, 1, RLENGTH) substr(line, RSTART + RLENGTH)
    }
    marks = 0
    column = 1
    while ((at = index(substr(line, column), "<!--")) > 0) {
        at += column - 1
        close_ = index(substr(line, at + 4), "-->")
        if (close_ == 0) {
            fault("a comment that does not end on its line")
            return
        }
        body = trim(substr(line, at + 4, close_ - 1))
        column = at + 4 + close_ + 2
        n = split(body, words, " ")
        if (words[1] == "run") {
            if (line !~ /^ *<!--[^>]*--> *$/) {
                fault("a run's name or definition stands alone on its line: " body)
                continue
            }
            body = trim(substr(body, 4))
            if (index(body, ":") == 0) {
                if (n != 2 || !isName(words[2]))
                    fault("a run's name is one word: " body)
                else if (pendingName != "")
                    fault("the run " pendingName " names no command block")
                else
                    pendingName = words[2]
                continue
            }
            # run NAME: BASE, OPTION VALUE, ...
            split(body, parts, ":")
            rest = trim(substr(body, index(body, ":") + 1))
            k = split(rest, words, ",")
            edits = ""
            for (n = 2; n <= k; n++) {
                words[n] = trim(words[n])
                if (words[n] !~ /^[a-z][a-z0-9-]* [^ ]+$/) {
                    fault("a run's change is OPTION VALUE: " words[n])
                    edits = "bad"
                    break
                }
                edits = edits (edits == "" ? "" : ",") words[n]
            }
            if (!isName(trim(parts[1])) || !isName(trim(words[1])) || k < 2)
                fault("a run is defined as NAME: BASE, OPTION VALUE, ...: " body)
            else if (edits != "bad")
                print trim(parts[1]) "\t" trim(words[1]) "\t" edits "\t" FILENAME "\t" FNR > (dir "/variants")
            continue
        }
        if (words[1] == "figure" && (n == 3 || (n == 4 && words[3] == "iter" && words[4] ~ /^[0-9]+$/)) &&
            isName(words[2]) && (n == 4 || words[3] ~ /^(final|layered|iterations|kept)$/)) {
            mark[++marks] = words[2] "\t" (n == 4 ? "iter " words[4] : words[3])
            if (substr(line, column, 4) == "<!--")
                continue
            if (!match(substr(line, column), /^[0-9]+(\.[0-9]+)?/)) {
                fault("the figure mark '" body "' stands before no figure")
                marks = 0
                continue
            }
            figure = substr(line, column, RLENGTH)
            for (k = 1; k <= marks; k++)
                print FILENAME "\t" FNR "\t" column "\t" figure "\t" mark[k] > (dir "/figures")
            marks = 0
            continue
        }
        fault("a comment the check does not read: <!-- " body " -->")
    }
    if (marks > 0)
        fault("a figure mark stands before no figure")
}

FNR == 1 {
    endChunk()
    if (pendingName != "")
        print previousFile ": the run " pendingName " names no command block" > (dir "/faults")
    pendingName = ""
    previousFile = FILENAME
    base = 0; blank = 1; inCode = 0; fenced = 0
}
fenced {
    if ($0 ~ /^ *```/) {
        endChunk()
        fenced = 0
    } else
        addCode($0)
    next
}
/^ *```/ {
    endChunk()
    fenced = 1
    blank = 0
    next
}
/^[ \t]*$/ {
    endChunk()
    blank = 1
    next
}
(blank || inCode) && indent($0) >= base + 4 {
    if (blank)
        endChunk()
    addCode($0)
    blank = 0; inCode = 1
    next
}
{
    endChunk()
    inCode = 0
    readComments($0)
    if ($0 ~ /^ *<!--/ && $0 !~ /^ *<!--[^>]*--> *$/)
        fault("a line of text begins with a comment, which begins an HTML block: put a word of the text before the mark")
    if ($0 ~ /^ *<!--[^>]*--> *$/) {
        # A line of comments ends a paragraph, as a blank line does.
        blank = 1
        next
    }
    if (pendingName != "")
        fault("the run " pendingName " names no command block: text stands between")
    pendingName = ""
    blank = 0
    base = match($0, /^ *([-*+]|[0-9]+[.)]) +/) ? RLENGTH : indent($0)
}
END {
    endChunk()
    if (pendingName != "")
        print previousFile ": the run " pendingName " names no command block" > (dir "/faults")
}
