tessel_add_benchmark(bench_cladon_matrix cladon_matrix.cpp cladoncore)
# The whole command is timed too.
add_dependencies(bench_cladon_matrix cladon)
target_compile_definitions(bench_cladon_matrix PRIVATE CLADON_PROGRAM="$<TARGET_FILE:cladon>")
