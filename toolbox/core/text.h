// Text services of the toolbox in one include: character sets and
// conversion, text utilities, MD5, encoding detection and XML escaping.
#pragma once

#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_encoding.h"
#include "toolbox/core/text_md5.h"
#include "toolbox/core/text_utilities.h"
