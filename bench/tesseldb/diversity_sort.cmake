tessel_add_benchmark(bench_diversity_sort diversity_sort.cpp tesseldb)
# The order as it was first built, kept beside the tests as the reference.
target_include_directories(bench_diversity_sort PRIVATE ${PROJECT_SOURCE_DIR}/tests/tesseldb)
