import { Dialog } from "../common/Dialog";
import { useEffect, useRef, useState } from "react";
import { dialogStore, settleQuestion } from "../state/dialog_store";
import { useStore } from "../state/store";

// The open question of the dialog store, if any: Enter confirms, Escape cancels.
export function QuestionDialog() {
  const { question } = useStore(dialogStore);
  const [text, setText] = useState("");
  const [preview, setPreview] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const select = useRef<HTMLSelectElement>(null);
  const confirm = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    setPreview(null);
    if (question?.kind === "text" || question?.kind === "choose") setText(question.initial);
    if (question?.kind === "text") {
      requestAnimationFrame(() => input.current?.select());
    } else if (question?.kind === "choose") {
      requestAnimationFrame(() => select.current?.focus());
    } else if (question) {
      requestAnimationFrame(() => confirm.current?.focus());
    }
  }, [question]);
  const previewOf = question?.kind === "text" ? question.preview : undefined;
  useEffect(() => {
    if (!previewOf || text.trim() === "") {
      setPreview(null);
      return;
    }
    let current = true;
    const timer = setTimeout(() => {
      previewOf(text).then(
        (shown) => current && setPreview(shown),
        () => current && setPreview(null),
      );
    }, 200);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [previewOf, text]);
  if (question === null) return null;
  const settle = () => settleQuestion(question.kind === "confirm" ? "" : text);
  return (
    <Dialog
      label={question.title}
      className="dialog--question"
      onClose={() => settleQuestion(null)}
      onSubmit={() => {
        if (question.kind !== "confirm" && text.trim() === "") return;
        settle();
      }}
    >
      <div className="dialog__head">
        <h2>{question.title}</h2>
      </div>
      <div className="dialog__section">
        {question.kind === "confirm" ? (
          <>
            <p className="question__message">{question.message}</p>
            {question.details.length > 0 && (
              <ul className="question__details mono">
                {question.details.map((detail, index) => (
                  <li key={index}>{detail}</li>
                ))}
              </ul>
            )}
          </>
        ) : question.kind === "choose" ? (
          <label className="question__field">
            {question.label}
            <select ref={select} value={text} onChange={(event) => setText(event.target.value)}>
              {question.options.map((option) => (
                <option key={option} value={option}>
                  {option}
                </option>
              ))}
            </select>
          </label>
        ) : (
          <label className="question__field">
            {question.label}
            <input ref={input} className="mono" value={text} onChange={(event) => setText(event.target.value)} />
            {preview !== null && (
              <span className="question__preview muted" role="status">
                {preview}
              </span>
            )}
          </label>
        )}
      </div>
      <div className="dialog__buttons">
        <button type="button" className="button" onClick={() => settleQuestion(null)}>
          Cancel
        </button>
        {question.kind === "text" && question.otherAction !== undefined && (
          <button
            type="button"
            className="button"
            disabled={text.trim() === ""}
            onClick={() => settleQuestion(text, question.otherAction)}
          >
            {question.otherAction}
          </button>
        )}
        <button
          ref={confirm}
          type="submit"
          className={`button ${question.kind === "confirm" ? "button--danger" : "button--primary"}`}
        >
          {question.action}
        </button>
      </div>
    </Dialog>
  );
}
