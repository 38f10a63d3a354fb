#!/usr/bin/env bash
# NoX87Transcendentals.sh [--double] <program>...: fails when a program computes with the x87's
# transcendental instructions (f2xm1, fyl2x, fyl2xp1, fpatan, fptan, fsin, fcos, fsincos), whose
# last bit differs between processor makers, in its own code or, linked statically, in the C
# library's; or when it imports a C library function of 80-bit reals that uses them. It fails too
# when objdump or nm is missing, fails, or finds nothing to check: a check that saw nothing has
# shown nothing. After --double, it fails too when a program imports (or, linked statically,
# holds) the C library's double and float functions that pick their code by the processor's
# features (FMA and AVX2, or not): the engines and their tools use PortableMath instead.
set -u
imports='expl|exp2l|exp10l|expm1l|logl|log10l|log2l|log1pl|powl|atanl|atan2l|asinl|acosl|sinhl|coshl|tanhl|asinhl|acoshl|atanhl|tgammal|lgammal|lgammal_r|erfl|erfcl|cexpl|clogl|clog10l|cpowl|cargl|casinl|cacosl|catanl|casinhl|cacoshl|catanhl|csinhl|ccoshl|ctanhl|csinl|ccosl|ctanl'
imports_f64x=$(printf '%s' "$imports" | sed -E 's/([a-z0-9_]+)l(_r)?(\||$)/\1f64x\2\3/g')
for tool in objdump nm; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: nothing can be checked"
        exit 1
    fi
done
dispatched='exp|exp2|expm1|log|log2|log10|pow|sin|cos|sincos|tan|atan|atan2|asin|acos|tanh|sinh|cosh|expf|exp2f|logf|log2f|powf|sinf|cosf|sincosf'
# Linked statically, each such function brings its variants' code: __exp_fma, __ieee754_log_fma4, ...
dispatched_static='(__ieee754_)?[a-z0-9]+_(fma|fma4|avx2)'
double=0
status=0
for program in "$@"; do
    if [ "$program" = --double ]; then
        double=1
        continue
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
    if printf '%s\n' "$headers" | grep -q '^ *NEEDED '; then
        # Linked dynamically: what it imports. Every such program imports something (the C
        # library's start-up at least), so an empty list means nm did not work.
        if ! symbols=$(nm -D --undefined-only "$program"); then
            echo "nm cannot read the imports of $program"
            exit 1
        fi
    else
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
    if [ "$double" -eq 1 ]; then
        variable=$(printf '%s\n' "$symbols" | awk '{ print $NF }' | sed 's/@.*//' |
            grep -E -x "($dispatched|$dispatched_static)" | grep -v -E '^__(mem|str|wcs|stp|raw)')
        if [ -n "$variable" ]; then
            echo "$program imports or holds C library functions whose last bit depends on the processor:" $variable
            bad=1
        fi
    fi
    if [ "$bad" -eq 0 ]; then
        echo "$program: no x87 transcendental instructions and no such imports"
    else
        status=1
    fi
done
exit "$status"
