#pragma once
#include <string_view>
#include <vector>

#include "formats/parsed_content.h"

namespace quiren {

// Classifies the screenplay body line by line into elements; blank lines give none.
std::vector<FountainElement> classify_fountain_body(std::string_view body);

// Splits a scene heading's text into the heading and its number written between two "#".
FountainElement scene_heading(std::string_view heading);

}  // namespace quiren
