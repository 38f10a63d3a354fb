# The figures the README and docs/ give beside a command that prints them, read by
# ReadmeAndDocs.sh. A change that moves a figure mends the text and, if the words around it
# change, the row here, in the same commit.
#
# run NAME FILE shown|variant COMMAND
#   A run: COMMAND runs in a scratch folder where build/ is the build, examples/ the tree's and
#   build/tools is on the PATH. "shown": every line of COMMAND stands in FILE as written (blanks
#   aside); "variant": FILE names it in words (other options of a command it shows).
# figure RUN FILE TEXT VALUE
#   FILE says TEXT once, where {} is the figure and {#} any other number; the figure is VALUE of
#   the run's output, rounded to the decimals FILE gives. VALUE: iter:N (iteration N's misfit),
#   final (the misfit of the last line, "done misfit M" or "stopped misfit M"), layered (its
#   "layered columns L"), iterations (how many iterations ran), kept (the iteration the section
#   holds).

circle39='gates=1e-5,1.6e-5,2.5e-5,4e-5,6.3e-5,1e-4,1.6e-4,2.5e-4,4e-4,6.3e-4,1e-3,1.6e-3,2.5e-3,4e-3
qelt-synth --type 7 --size 200 --offset 0 --channels $gates --model 100:30,10:40,300 \
    --positions -50:20:710 --noise 0.02 --seed 1 --out circle39.t2d'

run sample docs/manual.md shown \
    'build/tools/qelt-invert examples/central-loop-line.t2d --engine pseudo2d --iterations 5 \
    --out line.mod2d --project line-inverted.t2d --columns columns.txt'
figure sample docs/manual.md 'iter 1 misfit {} seconds' iter:1
figure sample docs/manual.md 'iter 2 misfit {} seconds' iter:2

run circle39-born docs/manual.md shown "$circle39
qelt-invert circle39.t2d --engine born --iterations 15 --columns columns.txt"
figure circle39-born docs/manual.md 'more than 3.3 % (Born-forward misfit {}, layered columns' iter:1
figure circle39-born docs/manual.md '(Born-forward misfit {#}, layered columns {}), the next two' layered
figure circle39-born docs/manual.md 'the next two fit worse ({}, {#})' iter:2
figure circle39-born docs/manual.md 'the next two fit worse ({#}, {}), and it stops' iter:3
figure circle39-born docs/manual.md 'and it stops after {} keeping iteration' iterations
figure circle39-born docs/manual.md 'and it stops after {#} keeping iteration {} (asked' kept

run circle39-born-5 docs/manual.md variant "$circle39
qelt-invert circle39.t2d --engine born --iterations 5"
figure circle39-born-5 docs/manual.md '(asked for 5, it stops after {} and keeps' iterations
figure circle39-born-5 docs/manual.md 'and keeps iteration {} of the smoother start' kept
figure circle39-born-5 docs/manual.md 'of the smoother start too: {}, layered' final
figure circle39-born-5 docs/manual.md 'of the smoother start too: {#}, layered {}).' layered

run circle39-pseudo2d docs/manual.md variant "$circle39
qelt-invert circle39.t2d --engine pseudo2d --iterations 20"
figure circle39-pseudo2d docs/manual.md 'pseudo-2D (20 asked: {}, still falling' final

for seed in 2 3; do
    run circle39-pseudo2d-seed$seed docs/manual.md variant "${circle39/--seed 1/--seed $seed}
qelt-invert circle39.t2d --engine pseudo2d --iterations 20"
    figure circle39-pseudo2d-seed$seed docs/manual.md 'and {} with seeds 2 and 3' final
done
