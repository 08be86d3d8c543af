tessel_add_benchmark(bench_dtdparse dtdparse.cpp dtdkit)
