// Addresses as the window shows them. A secret can travel in any part of an
// address, under any name, so what is hidden is chosen by where it stands,
// as the native side hides it in logs and messages: the user-info before the
// host ("https://***@host", and "me:pw@host:repo" in Git's short form), every
// query value ("?code=***&state=***"), the value of each path parameter
// (";token=***") and the whole fragment ("#***"). Scheme, host, port and path
// stay, and so does a user name alone in the short form ("git@host:repo").

const HIDDEN = "***";
const WITH_SCHEME = /^([a-z][a-z0-9+.-]*:\/\/)([^/?#]*)/i;

function hideUserInfo(authority: string): string {
  const at = authority.lastIndexOf("@");
  return at < 0 ? authority : `${HIDDEN}${authority.slice(at)}`;
}

// "name=value" keeps its name; a parameter without "=" is all value, unless
// it stands in the path, where it is a word of the path.
function hideParameter(parameter: string, inPath: boolean): string {
  const equals = parameter.indexOf("=");
  if (equals >= 0) return equals + 1 < parameter.length ? `${parameter.slice(0, equals + 1)}${HIDDEN}` : parameter;
  return inPath || parameter === "" ? parameter : HIDDEN;
}

function hidePathParameters(path: string): string {
  return path
    .split("/")
    .map((segment) => {
      const [word, ...parameters] = segment.split(";");
      return [word, ...parameters.map((parameter) => hideParameter(parameter, true))].join(";");
    })
    .join("/");
}

function hideAfterAuthority(rest: string): string {
  const hash = rest.indexOf("#");
  const fragment = hash < 0 ? "" : rest.length > hash + 1 ? `#${HIDDEN}` : "#";
  const beforeFragment = hash < 0 ? rest : rest.slice(0, hash);
  const question = beforeFragment.indexOf("?");
  const path = question < 0 ? beforeFragment : beforeFragment.slice(0, question);
  const query =
    question < 0
      ? ""
      : `?${beforeFragment
          .slice(question + 1)
          .split(/([&;])/)
          .map((part, index) => (index % 2 === 1 ? part : hideParameter(part, false)))
          .join("")}`;
  return `${hidePathParameters(path)}${query}${fragment}`;
}

// Git's short form "[user@]host:path": a "user:secret" before the host is hidden.
function hideShortFormSecret(address: string): string {
  const slash = address.indexOf("/");
  const at = address.lastIndexOf("@", slash < 0 ? address.length : slash);
  if (at <= 0) return address;
  return address.slice(0, at).includes(":") ? `${HIDDEN}${address.slice(at)}` : address;
}

export function shownAddress(address: string): string {
  const match = WITH_SCHEME.exec(address);
  if (match === null) return hideShortFormSecret(address);
  return `${match[1]}${hideUserInfo(match[2])}${hideAfterAuthority(address.slice(match[0].length))}`;
}

// What an edited address field means: the shown form left as it was stands
// for the address as configured, secrets included.
export function editedUrl(shown: string, original: string | null): string {
  if (original !== null && shown === shownAddress(original)) return original;
  return shown;
}
