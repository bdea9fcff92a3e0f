# The stand-in server under 32 concurrent clients, beside a plain canned-reply peer.
orvane_bench(bench_server SOURCES bench_server.cpp DEPS tavisk_server_core)
