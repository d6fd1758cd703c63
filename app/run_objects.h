#pragma once
// The end of the run's long-lived objects, one order for the windowed program, trellan and
// the tests.

// Deletes the application's title list, package directory, source and destination, in that
// order, and leaves each pointer null. The destination goes last: deleting the handheld's
// file system tells the device the session is over.
void DeleteRunObjects();
