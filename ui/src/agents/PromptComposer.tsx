import { useEffect, useRef, useState, type ClipboardEvent, type DragEvent, type KeyboardEvent } from "react";
import { agentTools, type CodexSkillSelection, type LocalAgentCommand } from "../bridge/agents";
import { ACCEPTED_EXTENSIONS } from "./attachment_limits";
import { attachDroppedPaths, attachFiles, droppedPaths, type AttachResult } from "./attachment_files";
import { pickerEntries, type PickerEntry } from "./command_picker";
import { NO_CHOICES, type CodexTurnChoices } from "./codex_turn_options";
import { CodexTurnControls } from "./CodexTurnControls";
import type { LiveSession } from "./live_session";
import { sendTurn, type Attachment } from "./live_sessions_store";

const ACCEPT = ACCEPTED_EXTENSIONS.map((extension) => `.${extension}`).join(",");

function Thumbnails({ files, onRemove }: { files: Attachment[]; onRemove: (path: string) => void }) {
  if (files.length === 0) return null;
  return (
    <ul className="prompt__attachments" aria-label="Attachments">
      {files.map((file) => (
        <li key={file.path} className="prompt__attachment" title={file.path}>
          {file.thumbnail !== null ? (
            <img src={file.thumbnail} alt={file.name} className="prompt__thumbnail" />
          ) : (
            <span className="prompt__file mono">{file.name}</span>
          )}
          <button className="icon-button" title={`Remove ${file.name}`} onClick={() => onRemove(file.path)}>
            ×
          </button>
        </li>
      ))}
    </ul>
  );
}

function Picker({ entries, onPick }: { entries: PickerEntry[]; onPick: (entry: PickerEntry) => void }) {
  if (entries.length === 0) return null;
  return (
    <ul className="context-menu prompt__picker" role="listbox" aria-label="Commands and skills">
      {entries.map((entry) => (
        <li key={entry.name} role="option" aria-selected={false}>
          <button onMouseDown={(event) => event.preventDefault()} onClick={() => onPick(entry)}>
            <span className="mono">/{entry.name}</span>
            <span className="badge">{entry.kind}</span>
            {entry.description !== null && <span className="muted">{entry.description}</span>}
          </button>
        </li>
      ))}
    </ul>
  );
}

// The prompt of a live session: text, the slash-command and skill picker,
// attachments by paste, picker and drop, and for Codex the turn's choices.
export function PromptComposer({ session }: { session: LiveSession }) {
  const [text, setText] = useState("");
  const [files, setFiles] = useState<Attachment[]>([]);
  const [refused, setRefused] = useState<string[]>([]);
  const [skill, setSkill] = useState<CodexSkillSelection | null>(null);
  const [choices, setChoices] = useState<CodexTurnChoices>(NO_CHOICES);
  const [catalog, setCatalog] = useState<LocalAgentCommand[]>([]);
  const [sending, setSending] = useState(false);
  const picker = useRef<HTMLInputElement>(null);
  const running = session.status === "running";
  const steering = session.agent === "codex" && session.turnRunning;

  useEffect(() => {
    let current = true;
    agentTools
      .localCommands(session.agent, session.cwd)
      .then((entries) => current && setCatalog(entries))
      .catch(() => current && setCatalog([]));
    return () => {
      current = false;
    };
  }, [session.agent, session.cwd]);

  const take = (result: AttachResult) => {
    setFiles((shown) => [...shown, ...result.added]);
    setRefused(result.refused);
  };

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const pasted = [...event.clipboardData.files];
    if (pasted.length === 0) return;
    event.preventDefault();
    void attachFiles(files.length, pasted).then(take);
  };

  const onDrop = (event: DragEvent<HTMLElement>) => {
    event.preventDefault();
    const paths = droppedPaths(event.dataTransfer.getData("text/uri-list"));
    if (paths.length > 0) void attachDroppedPaths(files.length, paths).then(take);
    else void attachFiles(files.length, [...event.dataTransfer.files]).then(take);
  };

  const entries = pickerEntries(text, catalog, session.agent === "codex" ? session.skills : []);
  const pick = (entry: PickerEntry) => {
    if (session.agent === "codex" && entry.kind === "skill" && entry.path !== "") {
      setSkill({ name: entry.name, path: entry.path });
      setText("");
    } else {
      setText(`/${entry.name} `);
    }
  };

  const send = async () => {
    if (text.trim() === "" && files.length === 0 && skill === null) return;
    setSending(true);
    const sent = await sendTurn(session.sessionId, { text, attachments: files, skill, choices });
    setSending(false);
    if (sent) {
      setText("");
      setFiles([]);
      setSkill(null);
      setRefused([]);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && (event.ctrlKey || !event.shiftKey) && entries.length === 0) {
      event.preventDefault();
      void send();
    }
  };

  return (
    <div className="prompt" onDragOver={(event) => event.preventDefault()} onDrop={onDrop}>
      <Picker entries={entries} onPick={pick} />
      {skill !== null && (
        <div className="prompt__skill">
          Skill <span className="mono">{skill.name}</span>
          <button className="icon-button" title="Remove the skill" onClick={() => setSkill(null)}>
            ×
          </button>
        </div>
      )}
      <Thumbnails files={files} onRemove={(path) => setFiles((shown) => shown.filter((file) => file.path !== path))} />
      {refused.map((line) => (
        <p key={line} className="error-text">
          {line}
        </p>
      ))}
      <textarea
        aria-label="Prompt"
        rows={3}
        value={text}
        disabled={!running}
        placeholder={
          running
            ? steering
              ? "Steer the running turn… (Enter sends)"
              : "Message the agent… (/ for commands, Enter sends, Shift+Enter for a new line)"
            : "The session is not running"
        }
        onChange={(event) => setText(event.target.value)}
        onPaste={onPaste}
        onKeyDown={onKeyDown}
      />
      <div className="prompt__bar">
        <input
          ref={picker}
          type="file"
          multiple
          accept={ACCEPT}
          hidden
          onChange={(event) => {
            const chosen = [...(event.target.files ?? [])];
            event.target.value = "";
            void attachFiles(files.length, chosen).then(take);
          }}
        />
        <button className="button button--small" disabled={!running} onClick={() => picker.current?.click()}>
          Attach files…
        </button>
        {session.agent === "codex" && !steering && (
          <CodexTurnControls models={session.models} choices={choices} onChange={setChoices} />
        )}
        <span className="title-bar__spacer" />
        <button className="button button--small button--primary" disabled={!running || sending} onClick={() => void send()}>
          {steering ? "Steer" : "Send"}
        </button>
      </div>
    </div>
  );
}
