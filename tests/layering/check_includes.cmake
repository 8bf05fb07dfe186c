# The layering check: every source under the CHECKED folders may include only
# from its own folder or from folders that come before it in ORDER (the layer
# order of the top-level CMakeLists.txt, bottom layer first).
#
#   cmake -DROOT=<source dir> -DORDER=<folder,folder,...> -DCHECKED=<top,...>
#         [-DREADME=<file> -DLISTED=<top,...>] -P check_includes.cmake
#
# An include names a folder when its path starts with the folder (zvx/model/...)
# or, for the platform's stand-ins, with the folder below platform/ (agf/...,
# the platform's include root). Other includes (system headers, generated
# bindings, files of the same folder) are not checked.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" order "${ORDER}")
string(REPLACE "," ";" checked "${CHECKED}")

# The index in the order of the longest folder that path lies in, or -1.
function(layer_of path result)
  set(best -1)
  set(best_length 0)
  set(index 0)
  foreach(folder IN LISTS order)
    string(LENGTH "${folder}" length)
    if((path STREQUAL folder OR path MATCHES "^${folder}/") AND length GREATER best_length)
      set(best ${index})
      set(best_length ${length})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${result} ${best} PARENT_SCOPE)
endfunction()

set(patterns)
foreach(top IN LISTS checked)
  list(APPEND patterns ${ROOT}/${top}/*.h ${ROOT}/${top}/*.cpp)
endforeach()
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${patterns})
list(SORT sources)

set(failures)
foreach(source IN LISTS sources)
  layer_of("${source}" own)
  if(own EQUAL -1)
    list(APPEND failures "${source}: its folder is not in the layer order")
    continue()
  endif()
  list(GET order ${own} own_folder)
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" included "${line}")
    layer_of("${included}" layer)
    if(layer EQUAL -1)
      layer_of("platform/${included}" layer)
    endif()
    if(layer GREATER own)
      list(GET order ${layer} folder)
      list(APPEND failures "${source}: includes \"${included}\" from ${folder}, which lies above ${own_folder}")
    endif()
  endforeach()
endforeach()

# The README's tables of folders ("| `zvx/model/` | ...") list every folder of
# the LISTED tops that exists, in the layer order.
if(README)
  string(REPLACE "," ";" listed_tops "${LISTED}")
  file(STRINGS ${README} rows REGEX "^\\| `[a-z]+/[a-z]+/` \\|")
  set(listed)
  set(previous -1)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\\| `([a-z]+/[a-z]+)/`.*$" "\\1" folder "${row}")
    list(FIND order ${folder} index)
    if(index EQUAL -1)
      list(APPEND failures "${README}: ${folder} is not in the layer order")
    elseif(index LESS previous)
      list(APPEND failures "${README}: ${folder} is listed after a folder above it")
    endif()
    set(previous ${index})
    list(APPEND listed ${folder})
  endforeach()
  foreach(top IN LISTS listed_tops)
    foreach(folder IN LISTS order)
      if(folder MATCHES "^${top}/" AND EXISTS ${ROOT}/${folder}/CMakeLists.txt AND NOT folder IN_LIST listed)
        list(APPEND failures "${README}: ${folder} is missing from its table of folders")
      endif()
    endforeach()
  endforeach()
endif()

list(LENGTH sources count)
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Against the layer order:\n${text}")
endif()
message(STATUS "Layering: ${count} sources include only from their own layer or below")
