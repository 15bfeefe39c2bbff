#pragma once

// Loading libraries on demand: a missing library or symbol gives null, never an abort.
void* dynlib_open(const char* name);
void* dynlib_symbol(void* library, const char* symbol);
void dynlib_close(void* library);
