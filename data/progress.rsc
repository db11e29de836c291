Progress trace of a sequential run: one line per temperature with the
temperature, the current and the best cost, the share of accepted
proposals in the chain just ended and the proposals so far.

Copy this file as SA_Output.rsc into the working directory of a run. The
line "verboselevel 10" in the SA_Scheduler section of the configuration
switches off the "SA_Scheduler OUTPUT:" line printed before each line.
Text outside the blocks (like these lines) is ignored; the empty blocks
keep the other classes quiet. The variable numbers are listed in
docs/trace.md.

SA_Scheduler
SA_OUT_INIT
1 start T= #2 cost= #15
SA_OUT_EQUIYES
1 T= #3 cost= #15 best= #17 accepted= #5 proposals= #10
SA_OUT_FROZYES
1 end T= #3 cost= #15 best= #17 proposals= #10
SA_Scheduler END
SA_Solver
SA_Solver END
SA_SeqEasyScheduler
SA_SeqEasyScheduler END
SA_SeqAartsScheduler
SA_SeqAartsScheduler END
SA_SeqBudgetScheduler
SA_SeqBudgetScheduler END
SA_ParScheduler
SA_ParScheduler END
SA_ClusteringScheduler
SA_ClusteringScheduler END
SA_EasyScheduler
SA_EasyScheduler END
SA_ClusteringSolver
SA_ClusteringSolver END
