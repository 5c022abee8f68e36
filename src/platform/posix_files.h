// The parts of the POSIX host's file services that live beside posix.cpp:
// its reads, writes and seeks, with read-ahead for the handles that read
// regular files (posix_read_ahead.cpp), and the directory listings kept for
// name lookups (posix_names.cpp).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace pelk::posix {

// ---- posix.cpp ----

// The host's one read loop: gathers bytes until count, end of file or an
// error (which it reports), going on after interrupted or partial reads.
uint16_t read_fully(Platform* self, int16_t handle, void* dest, uint16_t count);

// A failed transfer or move, unlike the end of a file, is said with the
// file's name; a handle the host did not open by name goes unreported.
void report_failure(Platform* self, int16_t handle, const char* what,
                    const char* reason);

// std::memcpy out of line, for the read-ahead's copies out of its blocks:
// where a compiler sees that a length is below a few kilobytes it inlines
// the copy as a string instruction, several times slower for the file
// layer's 512 bytes than the C library's copy. Gives count.
uint16_t copy_out(void* dest, const void* src, uint16_t count);

// ---- posix_read_ahead.cpp ----

// A handle the host just opened or created. A regular file opened for
// reading (or reading and writing) gets a read-ahead block when one is free;
// every handle's identity is kept so that a write through it can drop the
// blocks of its file.
void handle_opened(int16_t handle, const struct stat& status, bool reading);

// Before the handle is closed: its block and its identity are let go.
void handle_closing(int16_t handle);

// The file is being emptied by a create: every block holding it is dropped.
void file_emptied(const struct stat& status);

// The host's read, write and seek (see platform.h). A write through any
// handle of a file drops the blocks that hold it and lands where the
// program's file pointer stands; reads of more than 512 bytes go straight
// to the kernel; a seek beyond 2 GiB is refused and said.
uint16_t host_read(Platform* self, int16_t handle, void* dest, uint16_t count);
uint16_t host_write(Platform* self, int16_t handle, const void* src,
                    uint16_t count);
int32_t host_seek(Platform* self, int16_t handle, uint32_t offset);

// ---- posix_names.cpp ----

// The first entry in byte order of the directory (its host path; "" for the
// current one) that matches name[0..n) ignoring the case of A to Z, copied
// with its terminator into found (room for NAME_MAX + 1). False when none
// does or the directory cannot be read.
bool find_ignoring_case(const char* directory, const char* name, size_t n,
                        char* found);

// A directory could not be listed during a lookup (errno's value): the host
// then says so rather than take the name as missing.
void listing_failed(int error);

// A name is being resolved: a lookup made for an earlier name no longer
// vouches for its directory.
void resolving_name();

// The program made the file or directory at that host path: the listing of
// the directory that holds it may lack it. It joins the listing when the
// lookup of this very name, in this resolution, found it missing; else the
// listing is let go.
void made_entry(const char* path);

// Every listing kept of that directory (by its identity) is let go.
void forget_listings_of(const struct stat& directory);

// Every listing kept is let go.
void forget_listings();

// For tests: the names indexed of the directory's kept listing and the bytes
// it holds. False when none is kept.
bool kept_listing_size(const char* directory, uint32_t& entries, size_t& bytes);

}  // namespace pelk::posix
