// The reference printed by docmanager-script --help.
#pragma once

namespace qn::script {
extern const char* const kReference;
}
