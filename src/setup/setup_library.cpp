// The set-up library: control file, model domain, grid catalogue and parameter tables.
