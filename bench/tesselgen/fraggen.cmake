tessel_add_benchmark(bench_fraggen fraggen.cpp tesselgen)
