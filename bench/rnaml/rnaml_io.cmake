tessel_add_benchmark(bench_rnaml_io rnaml_io.cpp rnaml)
