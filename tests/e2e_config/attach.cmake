# For a build folder whose top-level CMakeLists.txt does not add this folder: passed as
# -DCMAKE_PROJECT_marrowquill_INCLUDE=<this file>, it reads this folder's targets once the top
# level is read (deferred calls may not add subdirectories, so the list file is included).
function(mq_e2e_config_attach)
  if(NOT TARGET mq_e2e_config_app)
    include(${CMAKE_SOURCE_DIR}/tests/e2e_config/CMakeLists.txt)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL mq_e2e_config_attach)
