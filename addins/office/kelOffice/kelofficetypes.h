// Object type numbers of the Office add-in.
#pragma once

namespace KelOfficeType
{
constexpr int Office = 948; // "Office", the Word export
} // namespace KelOfficeType
