# Each layer's library shows its users its own folder and nothing else. The folder is reached
# through a directory of its own in the build tree that holds only a link to it, so that
# `#include "core/..."` works for every layer above core, while `#include "ui/..."` from core or
# platform finds no file: a layer that reaches up is a compile error, not a review comment.
#
#   app -> ui -> platform -> core        helper (the wake helper) stands alone
function(tikos_expose_layer target layer)
  set(dir ${PROJECT_BINARY_DIR}/layers/${layer})
  file(MAKE_DIRECTORY ${dir})
  if(NOT EXISTS ${dir}/${layer})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${layer} ${dir}/${layer} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${dir})
endfunction()

# A program that compiles a few sources of a layer without linking its library (the signing tool,
# a benchmark) sees that layer's folder the same way.
function(tikos_see_layer target layer)
  target_include_directories(${target} PRIVATE ${PROJECT_BINARY_DIR}/layers/${layer})
endfunction()
