# The stand-in server under 32 clients x 10,000 mixed requests, a garbage client and a kill.
if(TARGET orvane_load_driver)
  orvane_bench(bench_load SOURCES bench_load.cpp DEPS orvane_load_driver)
endif()
