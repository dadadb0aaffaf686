#!/bin/sh
# Runs a program under memcheck; any invalid access or leak makes the exit status 99.
exec valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --show-leak-kinds=definite,indirect "$@"
