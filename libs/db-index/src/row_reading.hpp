// Small helpers shared by the row readers: unwrap one column or return its error.
#pragma once

#include <utility>

#define VELMORA_DB_TRY(target, expression)                          \
  auto target##_result = (expression);                              \
  if (!target##_result) {                                           \
    return std::unexpected(std::move(target##_result.error()));     \
  }                                                                 \
  auto target = std::move(*target##_result)
