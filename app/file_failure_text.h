// The window's Japanese for a problem with one of the program's own files, rendered from
// its kind and parameters, with what to do where there is something to do.
#pragma once

#include "file_failure.h"

#include <string>

namespace corvalle {

std::string JapaneseFileFailure(const FileFailure& failure);

// A message box's text: `heading`, and on the next line the failure in Japanese.
std::string FileFailureMessage(const std::string& heading, const FileFailure& failure);

}  // namespace corvalle
