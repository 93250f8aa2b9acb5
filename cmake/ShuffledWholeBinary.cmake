# One shard of the whole test binary run in one process, shuffled, by CTest:
#   cmake -DTEST_BINARY=… -DSOURCE_DIR=… -DSHARD=i -DSHARDS=n -P ShuffledWholeBinary.cmake
# The seed comes from the commit being tested (QUORVANTA_SHUFFLE_SEED, when
# set, chooses another), so each commit runs another order and a failure is
# run again with the seed printed here.

set(seed "$ENV{QUORVANTA_SHUFFLE_SEED}")
if(seed STREQUAL "")
  execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse HEAD
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE found)
  if(NOT found EQUAL 0 OR NOT commit MATCHES "^[0-9a-f]+$")
    set(commit "0")
  endif()
  # GoogleTest takes seeds 1 to 99999: the commit's first seven hex digits, folded.
  string(SUBSTRING "${commit}0000000" 0 7 head)
  math(EXPR seed "0x${head} % 99999 + 1")
endif()
message("Whole test binary, shard ${SHARD} of ${SHARDS}, shuffled with seed ${seed} "
  "(again: LC_ALL=C.UTF-8 GTEST_TOTAL_SHARDS=${SHARDS} GTEST_SHARD_INDEX=${SHARD} "
  "${TEST_BINARY} --gtest_shuffle --gtest_random_seed=${seed})")
set(ENV{GTEST_TOTAL_SHARDS} "${SHARDS}")
set(ENV{GTEST_SHARD_INDEX} "${SHARD}")
execute_process(COMMAND "${TEST_BINARY}" --gtest_shuffle "--gtest_random_seed=${seed}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "shard ${SHARD} of the shuffled whole binary failed (${status}) with seed ${seed}")
endif()
