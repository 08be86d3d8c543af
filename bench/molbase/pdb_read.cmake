tessel_add_benchmark(bench_pdb_read pdb_read.cpp molbase)
