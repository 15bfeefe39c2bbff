#pragma once

// Collecting picture files into a PDF: one page per picture at 96 dots per inch, framed by a
// 20-point grey border. The collected files are deleted once the document is written.

void reset_pdf_pictures();
// Collects a picture file for the next document; false for a path that is no regular file.
bool add_pdf_picture(const char* path);
// Writes the document of the pictures collected so far and forgets them. The slideshow form
// opens full screen and moves on from page to page by itself. False, with the last error
// saying why, when there are no pictures, one cannot be read, or the file cannot be written;
// the pictures are then left on disk.
bool make_pdf(const char* path, bool slideshow);

// Renames a file, never over an existing one; false when the new name is taken.
bool rename_file_no_replace(const char* from, const char* to);
