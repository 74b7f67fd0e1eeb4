# Sourced by the scripts that run sanitized builds: any report fails the run. Leak checking is
# off because the update checks' registry lives until the process ends.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
