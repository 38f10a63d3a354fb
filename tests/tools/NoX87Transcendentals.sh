#!/usr/bin/env bash
# NoX87Transcendentals.sh <program>...: fails when a program computes with the x87's
# transcendental instructions (f2xm1, fyl2x, fyl2xp1, fpatan, fptan, fsin, fcos, fsincos), whose
# last bit differs between processor makers, in its own code or, linked statically, in the C
# library's; or when it imports a C library function of 80-bit reals that uses them.
set -u
imports='expl|exp2l|exp10l|expm1l|logl|log10l|log2l|log1pl|powl|atanl|atan2l|asinl|acosl|sinhl|coshl|tanhl|asinhl|acoshl|atanhl|tgammal|lgammal|lgammal_r|erfl|erfcl|cexpl|clogl|clog10l|cpowl|cargl|casinl|cacosl|catanl|casinhl|cacoshl|catanhl|csinhl|ccoshl|ctanhl|csinl|ccosl|ctanl'
imports_f64x=$(printf '%s' "$imports" | sed -E 's/([a-z0-9_]+)l(_r)?(\||$)/\1f64x\2\3/g')
status=0
for program in "$@"; do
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
    imported=$(nm -D --undefined-only "$program" 2>/dev/null | awk '{ print $2 }' | sed 's/@.*//' |
        grep -E -x "($imports|$imports_f64x)")
    if [ -n "$imported" ]; then
        echo "$program imports C library functions that compute with them:" $imported
        bad=1
    fi
    if [ "$bad" -eq 0 ]; then
        echo "$program: no x87 transcendental instructions and no such imports"
    else
        status=1
    fi
done
exit "$status"
