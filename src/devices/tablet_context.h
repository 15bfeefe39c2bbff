#pragma once

// The open tablet context and its packets. Filled in when that work is built.
struct TabletContext {
};
