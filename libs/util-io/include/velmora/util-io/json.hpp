// The strict JSON layer: reader with positioned faults, record decoding, exact writer.
// See json_reader.hpp and json_writer.hpp.
#pragma once

#include "velmora/util-io/json_reader.hpp"
#include "velmora/util-io/json_value.hpp"
#include "velmora/util-io/json_writer.hpp"
