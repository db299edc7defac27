# BLAKE3's official C implementation as Debian's librust-blake3-dev installs it (the crate's c/
# folder). The sources are compiled from that installed folder, never copied into the repository.
file(GLOB _blake3_candidates /usr/share/cargo/registry/blake3-*/c)
find_path(BLAKE3_C_DIR blake3.h HINTS ${_blake3_candidates})
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Blake3 REQUIRED_VARS BLAKE3_C_DIR)
if(Blake3_FOUND AND NOT TARGET blake3::blake3)
  enable_language(ASM)
  add_library(blake3_c STATIC
    ${BLAKE3_C_DIR}/blake3.c ${BLAKE3_C_DIR}/blake3_dispatch.c ${BLAKE3_C_DIR}/blake3_portable.c
    ${BLAKE3_C_DIR}/blake3_sse2_x86-64_unix.S ${BLAKE3_C_DIR}/blake3_sse41_x86-64_unix.S
    ${BLAKE3_C_DIR}/blake3_avx2_x86-64_unix.S ${BLAKE3_C_DIR}/blake3_avx512_x86-64_unix.S)
  target_include_directories(blake3_c SYSTEM PUBLIC ${BLAKE3_C_DIR})
  set_target_properties(blake3_c PROPERTIES POSITION_INDEPENDENT_CODE ON)
  add_library(blake3::blake3 ALIAS blake3_c)
endif()
