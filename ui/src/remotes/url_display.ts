// Remote URLs as the window shows them: a user name, password or token in
// the URL's user-info part never appears on screen.

const AUTHORITY = /^([a-z][a-z0-9+.-]*:\/\/)([^/?#]*)/i;

export function hideUserInfo(url: string): string {
  const match = AUTHORITY.exec(url);
  if (!match) return url;
  const authority = match[2];
  const at = authority.lastIndexOf("@");
  if (at < 0) return url;
  return `${match[1]}***@${authority.slice(at + 1)}${url.slice(match[0].length)}`;
}

// What an edited URL field means: the hidden form left as it was stands for
// the URL as configured, user-info included.
export function editedUrl(shown: string, original: string | null): string {
  if (original !== null && shown === hideUserInfo(original)) return original;
  return shown;
}
