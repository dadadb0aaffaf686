// The box both programs show when memory runs out.
#pragma once

const char kOutOfMemoryText[] = "Could not reallocate memory";
const char kOutOfMemoryCaption[] = "Error";
