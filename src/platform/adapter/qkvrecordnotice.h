#pragma once

// Codes of event 1012, the record notice the library posts to a preview's receiver. Its object is
// the preview handle; a write failure carries the record file's path (UTF-8) as its payload.
enum KVRecordNoticeCode {
    KVRecordNoticeFileEnded = 0, // the file ended; recording goes on in a new one
    KVRecordNoticeWriteFailed = 1, // the file could not be written on (disk full, folder gone): it
                                   // was closed with what it holds, and nothing more is recorded
};
