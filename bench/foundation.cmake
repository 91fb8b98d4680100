dz_add_bench(bench_task SOURCES bench_task.cpp LIBS dz_protocol)
