#pragma once

// Parameters of the engine's own filters. Filled in when that work is built.
struct OwnFilterParams {
};
