# The examples of README.md and docs/agfctl.md, run as shown against this build:
# a stand-in queue manager and the queue-manager agent under a private root.
add_test(NAME docs_examples
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/docs_examples.py
          --path $<TARGET_FILE_DIR:zvxlocal> --path $<TARGET_FILE_DIR:avxzxma0>
          --path $<TARGET_FILE_DIR:agfctl>
          ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/agfctl.md)
set_tests_properties(docs_examples PROPERTIES TIMEOUT 180)
