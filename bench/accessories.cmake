# A CAT program's frequency through the running program to the box: cat_command_to_wire_p99_us.
dz_add_bench(bench_cat SOURCES bench_cat.cpp
    LIBS dz_app dz_pty_pair BackendInterfaceplugin contentplugin Qt6::Network)
# A runaway program on the keyer port against the running program: keyer_flood_peak_mb.
dz_add_bench(bench_keyer SOURCES bench_keyer.cpp
    LIBS dz_app dz_pty_pair BackendInterfaceplugin contentplugin Qt6::Network)
# A Hamlib program's frequency through the rigctld server to the box, three others polling:
# rigctld_command_to_wire_p99_us.
dz_add_bench(bench_rigctl SOURCES bench_rigctl.cpp
    LIBS dz_app BackendInterfaceplugin contentplugin Qt6::Network)
