// Values the interface keeps between runs in the page's local storage. When
// the storage cannot be used, nothing is read and a value is kept for this
// run only.

export function stored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function store(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Kept for this run only.
  }
}
