# Helpers of the generators that compile data files into the program as raw string literals.

# mendavor_raw_literal(<out-var> <label> <text> <delimiter>): the C++ raw string literal of <text>.
# Fails the build when the text holds the literal's closing delimiter.
function(mendavor_raw_literal out label text delimiter)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${label} contains the text )${delimiter}\" which ends the embedded literal")
  endif()
  set(${out} "R\"${delimiter}(${text})${delimiter}\"" PARENT_SCOPE)
endfunction()

# mendavor_write_if_changed(<path> <content>): writes only on change, so an unchanged set of files
# recompiles nothing.
function(mendavor_write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" previous)
    if(previous STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()
