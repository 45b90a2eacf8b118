// Placeholder so the library has a source until the archive code lands.
int vrnArchivePlaceholder;
