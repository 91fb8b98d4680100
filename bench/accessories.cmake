# A CAT program's frequency through the running program to the box: cat_command_to_wire_p99_us.
dz_add_bench(bench_cat SOURCES bench_cat.cpp
    LIBS dz_app dz_pty_pair BackendInterfaceplugin contentplugin Qt6::Network)
