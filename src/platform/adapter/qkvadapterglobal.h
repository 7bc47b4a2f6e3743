#pragma once

#include <QtGlobal>

#if defined(QKVOSADAPTER_BUILD)
#define QKVOSADAPTER_EXPORT Q_DECL_EXPORT
#else
#define QKVOSADAPTER_EXPORT Q_DECL_IMPORT
#endif

// Every handle the library gives out (connection, preview, play, synchronous play, search,
// download, local play, talk, upgrade) is one opaque pointer-sized value; null means "none".
typedef void* KVAdapterHandle;

// Generic failure value of the library's int results (several callers test for exactly 1).
constexpr int KVAdapterFailure = 1;
constexpr int KVAdapterSuccess = 0;
