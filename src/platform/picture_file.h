// A picture's file as the type command reads it. The picture's child may run
// in the program's own memory while the program runs on, so each port makes
// these calls without writing anything of the program's, not even errno.
#pragma once

#include <cstddef>

namespace quelm {

// The file opened for reading as named; -1 when it cannot be.
int OpenPictureFile(const char* path);
// Up to count bytes of the file: how many were read, 0 at its end, negative
// when the read fails. A read that a signal cuts short is made again.
long ReadPictureFile(int file, void* bytes, std::size_t count);
void ClosePictureFile(int file);

}  // namespace quelm
