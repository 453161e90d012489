// Writes a file through a temporary file in the same folder that replaces the old
// one only once everything reached the disk, so that a crash, a full disk or a
// kill in the middle of a save leaves either the whole old file or the whole new one.
// Every file of the player's (the configuration files, the sound-pack manifest, a saved
// log) goes through this one writer.
#pragma once

#include <cstdio>
#include <string>

#include "core/text_buffer.h"

class kelv_replacing_file
{
public:
    explicit kelv_replacing_file(const char* final_path);
    ~kelv_replacing_file();  // abandons an uncommitted temporary file

    // Creates a new temporary file of a name no file had (the final path followed by
    // ".tmp." and six random characters) and opens it for writing; NULL on failure.
    // Nothing that already exists is opened, so a file or a link that happens to have
    // such a name is never written through. The file gets the permissions of the file it
    // replaces, or those a newly created file gets when there is none.
    FILE* open();
    // Flushes, syncs and closes the temporary file and renames it over the final
    // path. 1 on success; on any failure the temporary file is removed, the old
    // file stays as it was, and the result is 0.
    int commit();
    // Closes and removes the temporary file; the old file stays as it was.
    void abandon();

    const char* path() const { return final_path.c_str(); }
    // Empty until open() made the temporary file.
    const char* temporary_path() const { return temp_path.c_str(); }

private:
    kelv_text_buffer final_path;
    kelv_text_buffer temp_path;
    FILE* file;
};

// 1 when the file exists and holds exactly the text.
int kelv_file_holds_exactly(const char* path, const std::string& text);
