tessel_add_benchmark(bench_pairing pairing.cpp nexus)
